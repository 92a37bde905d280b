#pragma once

// Pictures of X windows as the server shows them, for the tests that look at the plug-in's window in
// a host of their own. Plain hosts link none of the project, so this stands alone.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TovrenX11Pictures
{
/** A picture of a window's area as the X server shows it, 0xRRGGBB per pixel. */
struct Picture
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at (int x, int y) const { return pixels[(size_t) (y * width + x)]; }
    bool operator== (const Picture& other) const { return width == other.width && height == other.height && pixels == other.pixels; }
};

/** The picture, or an empty one where the server cannot give it (a window larger than the screen: the
    X error is not the default handler's, which would end the run). */
inline Picture grab (Display* display, Window window, int width, int height)
{
    Picture picture { width, height, {} };
    XSync (display, False);
    const auto previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    auto* image = XGetImage (display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    XSync (display, False);
    XSetErrorHandler (previousHandler);
    if (image == nullptr)
        return {};
    picture.pixels.resize ((size_t) (width * height));
    const auto direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000
                     && image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // A true-colour server's usual layout is read as it lies; any other through Xlib, pixel by pixel.
            uint32_t pixel = 0;
            if (direct)
                std::memcpy (&pixel, image->data + (ptrdiff_t) y * image->bytes_per_line + x * 4, sizeof (pixel));
            else
                pixel = (uint32_t) XGetPixel (image, x, y);
            picture.pixels[(size_t) (y * width + x)] = pixel & 0xFFFFFFu;
        }
    XDestroyImage (image);
    return picture;
}

/** Keeps a picture for people to look at (as name.ppm in TOVREN_SCREENSHOT_DIR), if asked to. */
inline void keep (const Picture& picture, const std::string& name)
{
    const auto* folder = std::getenv ("TOVREN_SCREENSHOT_DIR");
    if (folder == nullptr || *folder != '/')
        return;
    std::ofstream file (std::filesystem::path (folder) / (name + ".ppm"), std::ios::binary);
    file << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    for (const auto pixel : picture.pixels)
        file << (char) ((pixel >> 16) & 0xFF) << (char) ((pixel >> 8) & 0xFF) << (char) (pixel & 0xFF);
}
} // namespace TovrenX11Pictures
