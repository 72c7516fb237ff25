// An HL7 annotated ECG (aECG) file: the rhythm series' leads (MDC_ECG_LEAD_
// codes) at the rate of its time sequence's increment, each lead's origin and
// scale applied, in microvolts. The subject (id, name, sex, birth time), the
// trial and the effective time fill the input's SourceFields. The XML is read
// without the network, and a document type declaration is refused outright, so
// that no entity is ever expanded or fetched.
#pragma once

#include <cstddef>
#include <string>

#include "signal_input.h"

namespace ecgplug::writer {

// True when `bytes` begin (after white space and a byte order mark) with '<'.
bool looksLikeXml(const unsigned char* bytes, std::size_t size);

// Reads an aECG document held in memory. False with `error` (one phrase) when
// it is not well-formed XML, not an aECG, or holds no rhythm this reader takes.
bool readAecgWaveform(const unsigned char* bytes, std::size_t size, SignalInput& input, std::string& error);

}  // namespace ecgplug::writer
