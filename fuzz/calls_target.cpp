// Fuzz target: any record, and a short script of calls through both exports on
// one RecordContext, so that prefix removal, writes, the text rewrite, checksum
// updates, reads and decodes interleave, some with a scratch allocation refused.
#include <cstddef>
#include <cstdint>

#include "call_script.h"
#include "guarded_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto script = ecgfuzz::parseCallScript({data, size});
    if (!script) return 0;
    ecgfuzz::GuardedHost host(script->record, script->waveBlock);
    for (const ecgfuzz::ScriptedCall& scripted : script->calls)
        host.run(ecgfuzz::makeCall(scripted, host.lastAnswer()), script->writeData);
    return 0;
}
