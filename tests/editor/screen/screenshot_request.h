// The handshake with dashboard_screen_check.sh, which takes the screenshots: the program
// writes "capture <window title>" and the script answers with one line,
// "<left> <top> <width> <height> <xwd file>": where that window lies on the display and a
// dump of the whole display (a Linux path). Any other answer means no screenshot.
#pragma once

#include <optional>
#include <string>

namespace corvel::test {

struct Screenshot {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::string xwdFile;
};

// Asks for a screenshot of the window with that title and returns the script's answer.
std::string requestScreenshot(const std::string& windowTitle);

// The screenshot an answer names; nothing for any other answer.
std::optional<Screenshot> parseScreenshotAnswer(const std::string& answer);

}  // namespace corvel::test
