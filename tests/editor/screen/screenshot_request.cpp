#include "screenshot_request.h"

#include <cstdio>
#include <iostream>
#include <sstream>

namespace corvel::test {

std::string requestScreenshot(const std::string& windowTitle) {
    std::printf("capture %s\n", windowTitle.c_str());
    // The script reads line by line: the request must not wait in a buffer.
    std::fflush(stdout);
    std::string answer;
    std::getline(std::cin, answer);
    return answer;
}

std::optional<Screenshot> parseScreenshotAnswer(const std::string& answer) {
    std::istringstream fields(answer);
    Screenshot shot;
    if (!(fields >> shot.left >> shot.top >> shot.width >> shot.height >> shot.xwdFile)) {
        return std::nullopt;
    }
    return shot;
}

}  // namespace corvel::test
