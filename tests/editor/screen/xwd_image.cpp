/*
 * Decodes an xwd dump into an Image of opaque 0xAARRGGBB pixels and cuts rectangles out of one.
 * readXwd first reads 25 big-endian header words. It accepts only a ZPixmap of a true- or
 * direct-colour visual at least 24 bits deep, and it checks that every pixel row lies inside the
 * byte vector. It then builds each pixel from 3 or 4 bytes in the dump's byte order. channel
 * scales each masked field to 0..255, and a direct-colour dump with a full colour map then looks
 * that value up in the map. crop copies row segments of a rectangle it has checked against the
 * image bounds.
 */
#include "xwd_image.h"

#include <bit>

namespace corvel::test {

namespace {

constexpr std::uint32_t kXwdFileVersion = 7;
constexpr std::uint32_t kZPixmap = 2;
constexpr std::uint32_t kTrueColor = 4;
constexpr std::uint32_t kDirectColor = 5;
constexpr std::uint32_t kLsbFirst = 0;
// 25 fields of 4 bytes give the 100-byte minimum that readXwd checks first.
constexpr size_t kHeaderFields = 25;
// Each colour-map entry takes 12 bytes. The lookup reads the first byte of the 16-bit red, green
// or blue value at offset 4, 6 or 8.
constexpr size_t kColorEntryBytes = 12;

// Header fields in the order xwd writes them (always most significant byte first).
enum Field : size_t {
    kHeaderSize = 0, kFileVersion = 1, kPixmapFormat = 2, kPixmapDepth = 3, kPixmapWidth = 4, kPixmapHeight = 5,
    kByteOrder = 7, kBitsPerPixel = 11, kBytesPerLine = 12, kVisualClass = 13, kRedMask = 14, kGreenMask = 15,
    kBlueMask = 16, kColorCount = 19,
};

// Bytes 00 00 01 E0 give 480. Going through unsigned char keeps bytes above 0x7F from
// sign-extending.
std::uint32_t bigEndian32(const char* p) {
    const auto b = [p](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

std::uint32_t channel(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    // Shifts the masked field down to bit 0. For mask 0x00FF0000 the maximum is 255, so the value
    // passes unchanged. A 10-bit mask 0x3FF00000 has maximum 1023, and value 512 becomes
    // (512·255+511)/1023 = 128.
    const std::uint32_t value = (pixel & mask) >> std::countr_zero(mask);
    const std::uint32_t maximum = mask >> std::countr_zero(mask);
    return maximum == 255 ? value : (value * 255 + maximum / 2) / maximum;
}

}  // namespace

std::optional<Image> readXwd(const std::vector<char>& bytes, std::string& error) {
    if (bytes.size() < kHeaderFields * 4) {
        error = "shorter than an xwd header";
        return std::nullopt;
    }
    std::uint32_t h[kHeaderFields];
    for (size_t i = 0; i < kHeaderFields; ++i) {
        h[i] = bigEndian32(bytes.data() + 4 * i);
    }
    const bool directColor = h[kVisualClass] == kDirectColor;
    if (h[kFileVersion] != kXwdFileVersion || h[kPixmapFormat] != kZPixmap ||
        (h[kVisualClass] != kTrueColor && !directColor) || h[kPixmapDepth] < 24) {
        error = "not a 24-bit true- or direct-colour ZPixmap dump";
        return std::nullopt;
    }
    const std::uint64_t width = h[kPixmapWidth];
    const std::uint64_t height = h[kPixmapHeight];
    const std::uint64_t stride = h[kBytesPerLine];
    const std::uint64_t colorCount = h[kColorCount];
    // Pixel data starts after the header (whose size is its own first field) and the colour map.
    // 64-bit sums keep this and stride × height from wrapping before they are compared with the
    // file size.
    const std::uint64_t dataStart = std::uint64_t{h[kHeaderSize]} + colorCount * kColorEntryBytes;
    // Capping each side at 32768 keeps width × height and the int casts below in range.
    if (width == 0 || height == 0 || width > 1u << 15 || height > 1u << 15 ||
        dataStart + stride * height > bytes.size()) {
        error = "the pixel data does not fit the file";
        return std::nullopt;
    }
    // Lines may be longer than their pixels (a direct-colour display dumps 3-byte pixels
    // in lines of 4 bytes a pixel).
    const std::uint64_t bytesPerPixel = h[kBitsPerPixel] / 8;
    // Only 24 or 32 bits a pixel are accepted. A stride shorter than a row of pixels would make
    // rows overlap.
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || stride < width * bytesPerPixel) {
        error = "neither 24 nor 32 bits per pixel";
        return std::nullopt;
    }
    // A direct-colour display looks each channel up in the colour map (16 bits a channel).
    const char* colorMap = bytes.data() + h[kHeaderSize];
    // The map is used only with at least 256 entries, so every 8-bit channel value indexes inside
    // it. The fit check above already placed all colorCount entries within the file.
    const bool mapped = directColor && colorCount >= 256;
    const auto lookUp = [&](std::uint32_t value, int channelIndex) -> std::uint32_t {
        if (!mapped) {
            return value;
        }
        const char* entry = colorMap + value * kColorEntryBytes + 4 + 2 * channelIndex;
        return static_cast<unsigned char>(entry[0]);
    };
    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(width * height);
    // Byte order 0 means least significant byte first, and any other value is read most
    // significant first. For example, LSB-first bytes 10 20 30 form 0x302010.
    const bool lsbFirst = h[kByteOrder] == kLsbFirst;
    for (std::uint64_t y = 0; y < height; ++y) {
        const char* row = bytes.data() + dataStart + y * stride;
        for (std::uint64_t x = 0; x < width; ++x) {
            const char* p = row + x * bytesPerPixel;
            std::uint32_t pixel = 0;
            for (std::uint64_t i = 0; i < bytesPerPixel; ++i) {
                const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(p[i]));
                pixel |= lsbFirst ? byte << (8 * i) : byte << (8 * (bytesPerPixel - 1 - i));
            }
            // Alpha is forced to 0xFF, so every Image pixel is opaque, as png_file and the block
            // means expect.
            image.pixels[y * width + x] = 0xFF000000u | lookUp(channel(pixel, h[kRedMask]), 0) << 16 |
                                          lookUp(channel(pixel, h[kGreenMask]), 1) << 8 |
                                          lookUp(channel(pixel, h[kBlueMask]), 2);
        }
    }
    return image;
}

std::optional<Image> crop(const Image& image, int left, int top, int width, int height) {
    // An empty rectangle, or one reaching past any edge, gives nothing rather than a clipped part.
    if (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > image.width ||
        top + height > image.height) {
        return std::nullopt;
    }
    Image part;
    part.width = width;
    part.height = height;
    part.pixels.reserve(static_cast<size_t>(width) * height);
    for (int y = top; y < top + height; ++y) {
        // Source rows lie image.width pixels apart, and each contributes width pixels starting at
        // left.
        const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width;
        part.pixels.insert(part.pixels.end(), row + left, row + left + width);
    }
    return part;
}

}  // namespace corvel::test
