#include "render/WindowContext.h"

#include <memory>
#include <typeinfo>

namespace ibui
{
WindowLook::WindowLook() = default;
WindowLook::~WindowLook() = default;

std::unique_ptr<juce::LowLevelGraphicsContext> WindowLook::createGraphicsContext (const juce::Image& image, juce::Point<int> origin,
                                                                                  const juce::RectangleList<int>& clip)
{
    return createWindowContext (image, origin, clip);
}

namespace
{
// Message thread only, like the default look itself.
struct Installed
{
    std::unique_ptr<WindowLook> look;
    int users = 0;
};

Installed& installedLook()
{
    static Installed state;
    return state;
}
} // namespace

DefaultWindowLook::DefaultWindowLook()
{
    auto& in = installedLook();
    if (in.users++ > 0)
        return;
    // Only in place of JUCE's plain default: another look, set on purpose,
    // stays. Ours draws everything exactly as that one does.
    auto& current = juce::LookAndFeel::getDefaultLookAndFeel();
    if (typeid (current) != typeid (juce::LookAndFeel_V4))
        return;
    in.look = std::make_unique<WindowLook>();
    juce::LookAndFeel::setDefaultLookAndFeel (in.look.get());
}

DefaultWindowLook::~DefaultWindowLook()
{
    auto& in = installedLook();
    if (--in.users > 0 || in.look == nullptr)
        return;
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == in.look.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    in.look.reset();
}

bool DefaultWindowLook::installed() noexcept
{
    const auto& in = installedLook();
    return in.look != nullptr && &juce::LookAndFeel::getDefaultLookAndFeel() == in.look.get();
}
} // namespace ibui
