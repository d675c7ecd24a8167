#include "device/device.h"
// FIXME: stub.
namespace korval {
void Device::readLine(std::string_view, LineTarget) {}
}
