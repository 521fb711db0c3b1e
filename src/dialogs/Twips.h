#pragma once
// Screen positions of the windows are designed in twips; on screen a pixel
// stands for 15 twips (96 dots per inch).

constexpr int kTwipsPerPixel = 15;
// Twips to pixels, rounded down.
constexpr int Px(int twips)
{
    return twips / kTwipsPerPixel;
}
// Twips to pixels, rounded up.
constexpr int PxUp(int twips)
{
    return (twips + kTwipsPerPixel - 1) / kTwipsPerPixel;
}
// Pixels to twips.
constexpr int Twips(int pixels)
{
    return pixels * kTwipsPerPixel;
}
