// The marker filter: one bit per code value in each of four layers.
#include <cstring>

#include "Son/Filing/SonFiling.h"

namespace {

constexpr int kLayers = 4;
constexpr int kCodes = 256;

// Code values run low bit first: code 65 is bit 1 of byte 8. Nothing is range-checked here; a
// marker's code byte always fits the 256 bits, and the layer comes from the loops in
// SONFilterMatch.
bool Lets(const SONMarkerFilter& filter, int layer, int code) {
  return (filter.layers[layer][code / 8] >> (code & 7) & 1) != 0;
}

// Applies one action to one code of one layer; the read gives the bit.
int ApplyToCode(SONMarkerFilter& filter, int layer, int code, int action) {
  std::uint8_t& byte = filter.layers[layer][code / 8];
  const auto bit = static_cast<std::uint8_t>(1u << (code & 7));
  switch (action) {
    case kSonFilterRead: return (byte & bit) != 0 ? 1 : 0;
    case kSonFilterClear: byte = static_cast<std::uint8_t>(byte & ~bit); break;
    case kSonFilterSetBit: byte = static_cast<std::uint8_t>(byte | bit); break;
    // Only the invert action gets here, since SONFilterSet has already refused values outside the
    // four actions.
    default: byte = static_cast<std::uint8_t>(byte ^ bit); break;
  }
  return 0;
}

// Applies one action to every code of one layer; the read gives 1 when all pass.
int ApplyToLayer(SONMarkerFilter& filter, int layer, int action) {
  std::uint8_t* bytes = filter.layers[layer];
  switch (action) {
    case kSonFilterRead:
      for (int i = 0; i < kCodes / 8; ++i) {
        if (bytes[i] != 0xFF) return 0;
      }
      return 1;
    case kSonFilterClear: std::memset(bytes, 0, kCodes / 8); break;
    case kSonFilterSetBit: std::memset(bytes, 0xFF, kCodes / 8); break;
    default:
      for (int i = 0; i < kCodes / 8; ++i) bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
      break;
  }
  return 0;
}

}  // namespace

int SONFilterMatch(const SONMarker& marker, const SONMarkerFilter* filter) {
  if (filter == nullptr) return 1;
  if ((filter->mode & kSonFilterAnyCode) != 0) {
    // Byte 0 counts even when it is zero, the others only when nonzero. With just bit 0 set in
    // layer 0, codes 0,3,0,0 pass and codes 3,0,0,0 do not.
    if (Lets(*filter, 0, marker.codes[0])) return 1;
    for (int i = 1; i < 4; ++i) {
      if (marker.codes[i] != 0 && Lets(*filter, 0, marker.codes[i])) return 1;
    }
    return 0;
  }
  for (int layer = 0; layer < kLayers; ++layer) {
    // Zero bytes are tested too, so a marker that uses only its first code passes only if layers 1
    // to 3 have bit 0 set.
    if (!Lets(*filter, layer, marker.codes[layer])) return 0;
  }
  return 1;
}

int SONFilterSet(SONMarkerFilter* filter, int layer, int code, int action) {
  // -1 stands for all layers or all codes; a refused call leaves the filter unchanged.
  if (filter == nullptr || layer < -1 || layer >= kLayers || code < -1 || code >= kCodes ||
      action < kSonFilterRead || action > kSonFilterInvert) {
    return -1;
  }
  const int first = layer < 0 ? 0 : layer;
  const int last = layer < 0 ? kLayers - 1 : layer;
  int result = 1;
  for (int l = first; l <= last; ++l) {
    // The AND makes a read over several layers give 1 only when each of them gives 1.
    result &= code < 0 ? ApplyToLayer(*filter, l, action) : ApplyToCode(*filter, l, code, action);
  }
  return action == kSonFilterRead ? result : 0;
}

bool SONFilterEqual(const SONMarkerFilter& left, const SONMarkerFilter& right) {
  return left.mode == right.mode && std::memcmp(left.layers, right.layers, sizeof left.layers) == 0;
}

// Bit n of the result is set when layer n blocks at least one code, so 0 means that everything
// passes. A layered filter with only code 10 cleared in layer 2 gives 4. In any-code mode just
// layer 0 is examined, because matching reads no other.
int SONFilterActive(const SONMarkerFilter* filter) {
  if (filter == nullptr) return 0;
  const int layers = (filter->mode & kSonFilterAnyCode) != 0 ? 1 : kLayers;
  int mask = 0;
  for (int layer = 0; layer < layers; ++layer) {
    for (int i = 0; i < kCodes / 8; ++i) {
      if (filter->layers[layer][i] != 0xFF) {
        mask |= 1 << layer;
        break;
      }
    }
  }
  return mask;
}

std::int32_t SONFilterMode(SONMarkerFilter* filter, std::int32_t mode) {
  if (filter == nullptr) return 0;
  const std::int32_t old = filter->mode & kSonFilterAnyCode;
  // -1 only queries. It has to be tested before the masking, since its bit 25 is set as well.
  if (mode != -1) filter->mode = mode & kSonFilterAnyCode;
  return old;
}
