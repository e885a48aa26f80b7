#include "editor/IBContent.h"

void IBContent::timerCallback()
{
}
