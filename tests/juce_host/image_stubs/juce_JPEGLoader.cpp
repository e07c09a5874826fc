// Replaces JUCE's JPEG codec in the test host's private copy of juce_graphics: Debian strips
// the bundled libjpeg and has no mingw build of it, and a plug-in host needs no images.
// Included by juce_graphics.cpp.

namespace juce
{

JPEGImageFormat::JPEGImageFormat() : quality (-1.0f) {}
JPEGImageFormat::~JPEGImageFormat() {}

void JPEGImageFormat::setQuality (float newQuality)      { quality = newQuality; }
String JPEGImageFormat::getFormatName()                  { return "JPEG"; }
bool JPEGImageFormat::usesFileExtension (const File& f)  { return f.hasFileExtension ("jpeg;jpg"); }
bool JPEGImageFormat::canUnderstand (InputStream&)       { return false; }
Image JPEGImageFormat::decodeImage (InputStream&)        { return {}; }
bool JPEGImageFormat::writeImageToStream (const Image&, OutputStream&) { return false; }

} // namespace juce
