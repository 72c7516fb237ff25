// Internal to the converters: DICOM and HL7 identifiers of a record, derived
// from its bytes, so that the same record always converts to the same study,
// series and instance and a changed record to new ones.
#pragma once

#include <string>
#include <string_view>

namespace ecgplug::convert {

// SHA-256 of `bytes`: 32 bytes.
std::string sha256Digest(std::string_view bytes);

// "2.25." and the decimal of the first 128 bits of SHA-256(`role` ":"
// `recordDigest`): a UID under the root for UUID-derived identifiers, at most
// 44 characters. Each role ("study", "series", ...) names one object of the
// record; `recordDigest` is RecordContent::digest.
std::string recordUid(const std::string& recordDigest, std::string_view role);

}  // namespace ecgplug::convert
