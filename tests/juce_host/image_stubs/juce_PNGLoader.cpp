// Replaces JUCE's PNG codec in the test host's private copy of juce_graphics: Debian strips
// the bundled libpng and has no mingw build of it, and a plug-in host needs no images.
// Included by juce_graphics.cpp.

namespace juce
{

PNGImageFormat::PNGImageFormat()  {}
PNGImageFormat::~PNGImageFormat() {}

String PNGImageFormat::getFormatName()                  { return "PNG"; }
bool PNGImageFormat::usesFileExtension (const File& f)  { return f.hasFileExtension ("png"); }
bool PNGImageFormat::canUnderstand (InputStream&)       { return false; }
Image PNGImageFormat::decodeImage (InputStream&)        { return {}; }
bool PNGImageFormat::writeImageToStream (const Image&, OutputStream&) { return false; }

} // namespace juce
