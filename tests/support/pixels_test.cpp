// FirstDifference, which the display tests hold captures and windows to: it
// must see one pixel off, and pictures of other sizes.
#include <gtest/gtest.h>

#include "pixels.h"

namespace {

support::Image Plain(int width, int height, support::Rgb c)
{
    support::Image img{width, height, {}};
    for (int i = 0; i < width * height; ++i) img.rgba.insert(img.rgba.end(), {c.r, c.g, c.b, 255});
    return img;
}

TEST(FirstDifference, NamesTheFirstPixelOffOrTheSizes)
{
    const support::Image grey = Plain(4, 3, {9, 9, 9});
    EXPECT_EQ(support::FirstDifference(grey, grey), "");

    support::Image off = grey;
    off.rgba[(2 * 4 + 1) * 4 + 2] = 10;  // the blue of (1, 2)
    EXPECT_EQ(support::FirstDifference(grey, off), "at 1,2: (9,9,9) and (9,9,10)");

    support::Image alpha = grey;
    alpha.rgba[3] = 0;  // alpha is not the picture
    EXPECT_EQ(support::FirstDifference(grey, alpha), "");

    EXPECT_EQ(support::FirstDifference(grey, Plain(3, 4, {9, 9, 9})), "sizes 4x3 and 3x4");
    support::Image cut = grey;
    cut.rgba.pop_back();
    EXPECT_NE(support::FirstDifference(grey, cut), "") << "a short buffer is no picture";
}

}  // namespace
