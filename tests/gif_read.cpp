/*
 * Reads the whole GIF into memory, then paints its frames in order onto one canvas, keeping a copy
 * after each; ok turns true only at the end.
 */
#include "tests/gif_read.h"

#include <gif_lib.h>

decoded_gif read_gif_file(const std::string& path) {
    decoded_gif result;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return result;
    if (DGifSlurp(gif) != GIF_OK || !gif->SColorMap) {
        DGifCloseFile(gif, &error);
        return result;
    }
    result.width = gif->SWidth;
    result.height = gif->SHeight;
    for (int n = 0; n < gif->SColorMap->ColorCount; ++n) {
        const GifColorType& colour = gif->SColorMap->Colors[n];
        result.palette.push_back(std::uint32_t{colour.Red} << 16 | std::uint32_t{colour.Green} << 8 | colour.Blue);
    }
    // Made once, outside the loop, so pixels a frame doesn't cover keep their earlier colour.
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(result.width) * result.height, 0);
    for (int frame = 0; frame < gif->ImageCount; ++frame) {
        const SavedImage& image = gif->SavedImages[frame];
        const GifImageDesc& place = image.ImageDesc;
        // In a 640-wide picture, row 1, column 3 of a frame at Left 10, Top 2 lands at 3 * 640 +
        // 13 = 1933.
        for (int row = 0; row < place.Height; ++row)
            for (int column = 0; column < place.Width; ++column)
                canvas[static_cast<std::size_t>(place.Top + row) * result.width + place.Left + column] =
                    image.RasterBits[row * place.Width + column];
        // A frame without a control block gets delay 0.
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, frame, &control);
        result.shown.push_back(canvas);
        result.delays.push_back(control.DelayTime);
    }
    // Closing frees the frames and colour table, so it follows the copying.
    DGifCloseFile(gif, &error);
    result.ok = true;
    return result;
}
