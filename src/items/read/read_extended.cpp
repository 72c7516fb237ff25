#include "read_catalogue.h"

namespace ecgplug {

std::int32_t readItemExtended(RecordContext*, std::uint32_t item, std::int32_t, void*, std::int32_t) {
    switch (item) {
        default: return 0;
    }
}

}  // namespace ecgplug
