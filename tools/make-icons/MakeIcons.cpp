// qz_make_icons EYES_PNG OUTPUT_FOLDER
//
// The desktop icons: one eye, the left one of the window's open eyes
// (resources/eyes_open.png, 640 x 230, one eye per half), on a square. From
// 48 px up the icon shows the whole eye with its lashes; below, where lashes
// would blur into a smudge, a closer square around the iris. Each size is
// halved down from the picture in steps of two (box filter), so no step
// drops pixels. Writes OUTPUT_FOLDER/<n>x<n>/apps/qz-imbra.png.
#include <juce_graphics/juce_graphics.h>

#include <iostream>

using namespace juce;

namespace
{
constexpr int sizes[] = { 16, 22, 24, 32, 48, 64, 128, 256 };

// Where the eye's visible pixels are in the left half, and the iris's centre
// (the mean of its clearly blue pixels).
struct Eye
{
    Rectangle<int> bounds;
    Point<float> iris;
};

Eye findLeftEye (const Image& eyes)
{
    const Image::BitmapData data (eyes, Image::BitmapData::readOnly);
    int x0 = eyes.getWidth(), y0 = eyes.getHeight(), x1 = -1, y1 = -1;
    double sx = 0.0, sy = 0.0, n = 0.0;
    for (int y = 0; y < eyes.getHeight(); ++y)
        for (int x = 0; x < eyes.getWidth() / 2; ++x)
        {
            const auto c = data.getPixelColour (x, y);
            if (c.getAlpha() < 128)
                continue;
            x0 = jmin (x0, x);
            y0 = jmin (y0, y);
            x1 = jmax (x1, x);
            y1 = jmax (y1, y);
            if (c.getBlue() > c.getRed() + 80)
            {
                sx += x;
                sy += y;
                n += 1.0;
            }
        }
    if (x1 < 0 || n == 0.0)
        return {};
    return { { x0, y0, x1 - x0 + 1, y1 - y0 + 1 }, { (float) (sx / n), (float) (sy / n) } };
}

// The square of side `side` centred on `centre`, copied out of `src` (clear
// where it runs past the picture's edge).
Image squareCrop (const Image& src, Point<float> centre, int side)
{
    Image out (Image::ARGB, side, side, true);
    Graphics g (out);
    g.drawImageAt (src, roundToInt (side / 2.0f - centre.x), roundToInt (side / 2.0f - centre.y));
    return out;
}

// Halves in steps of two with a box filter, then one last resample to n.
Image shrinkTo (Image img, int n)
{
    while (img.getWidth() >= 2 * n)
    {
        const int w = img.getWidth() / 2;
        Image half (Image::ARGB, w, w, true);
        const Image::BitmapData src (img, Image::BitmapData::readOnly);
        Image::BitmapData dst (half, Image::BitmapData::writeOnly);
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x)
            {
                int sum[4] = {};
                for (int k = 0; k < 4; ++k)
                {
                    const auto* p = reinterpret_cast<const PixelARGB*> (src.getPixelPointer (2 * x + (k & 1), 2 * y + (k >> 1)));
                    sum[0] += p->getAlpha();
                    sum[1] += p->getRed();
                    sum[2] += p->getGreen();
                    sum[3] += p->getBlue();
                }
                auto* q = reinterpret_cast<PixelARGB*> (dst.getPixelPointer (x, y));
                q->setARGB ((uint8) ((sum[0] + 2) / 4), (uint8) ((sum[1] + 2) / 4), (uint8) ((sum[2] + 2) / 4), (uint8) ((sum[3] + 2) / 4));
            }
        img = half;
    }
    if (img.getWidth() == n)
        return img;
    Image out (Image::ARGB, n, n, true);
    Graphics g (out);
    g.setImageResamplingQuality (Graphics::highResamplingQuality);
    g.drawImage (img, Rectangle<float> (0.0f, 0.0f, (float) n, (float) n));
    return out;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: qz_make_icons EYES_PNG OUTPUT_FOLDER\n";
        return 2;
    }
    const auto cwd = File::getCurrentWorkingDirectory();
    const auto eyes = ImageFileFormat::loadFrom (cwd.getChildFile (String (CharPointer_UTF8 (argv[1]))));
    const auto eye = findLeftEye (eyes.convertedToFormat (Image::ARGB));
    if (eye.bounds.isEmpty())
    {
        std::cerr << "qz_make_icons: " << argv[1] << " holds no eye picture\n";
        return 1;
    }

    // Side lengths as powers of two times the largest icon, so that halving
    // lands exactly on each size that divides 256.
    const auto whole = squareCrop (eyes, eye.bounds.toFloat().getCentre(), jmax (eye.bounds.getWidth(), eye.bounds.getHeight()) + 8);
    const auto close = squareCrop (eyes, eye.iris, eye.bounds.getHeight());

    const auto folder = cwd.getChildFile (String (CharPointer_UTF8 (argv[2])));
    PNGImageFormat png;
    for (const int n : sizes)
    {
        const auto& source = n >= 48 ? whole : close;
        // Up to a power-of-two multiple of n first, so the halving steps fit.
        int side = n;
        while (side < source.getWidth())
            side *= 2;
        Image scaled (Image::ARGB, side, side, true);
        {
            Graphics g (scaled);
            g.setImageResamplingQuality (Graphics::highResamplingQuality);
            g.drawImage (source, Rectangle<float> (0.0f, 0.0f, (float) side, (float) side));
        }
        const auto icon = shrinkTo (scaled, n);

        const auto file = folder.getChildFile (String (n) + "x" + String (n) + "/apps/qz-imbra.png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        FileOutputStream out (file);
        if (! out.openedOk() || ! png.writeImageToStream (icon, out))
        {
            std::cerr << "qz_make_icons: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
