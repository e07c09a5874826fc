// Saves the pictures of the on-screen check where a person can look at them.
#pragma once

#include "xwd_image.h"

#include <filesystem>

namespace corvel::test {

// The image as a PNG file through the toolkit's own encoder; false when it could not be
// written.
bool savePng(const Image& image, const std::filesystem::path& path);

}  // namespace corvel::test
