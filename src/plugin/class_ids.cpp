/*
 * Defines the two class ids the header declares; the factory registers each class under its own
 * id.
 */
#include "class_ids.h"

namespace CorvelRimo {

const Steinberg::FUID kProcessorClassId(0x67D4B1E2, 0xF42A4B19, 0xB8A12ED1, 0x31C09A73);
const Steinberg::FUID kControllerClassId(0xA74F03C6, 0x6A8E4F62, 0x9A1F47BC, 0xD6A4BE21);

}  // namespace CorvelRimo
