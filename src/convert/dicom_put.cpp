/*
 * Puts attributes into one dcmtk item and keeps the first error. Each method hands its status to
 * keepFirst, so callers can make a run of puts and look at failure once at the end; a failed put
 * does not stop later ones.
 */
#include "dicom_dataset.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcsequen.h>

namespace ecgplug::convert {

namespace {

void keepFirst(std::string& failure, const DcmTagKey& tag, const OFCondition& status) {
    // Later errors are dropped, as they often follow from the first.
    if (status.good() || !failure.empty()) return;
    failure = std::string(DcmTag(tag).getTagName()) + ": " + status.text();
}

}  // namespace

void DicomPut::text(const DcmTagKey& tag, const std::string& value) {
    keepFirst(failure, tag, item.putAndInsertOFStringArray(tag, OFString(value.c_str())));
}

void DicomPut::number(const DcmTagKey& tag, Uint16 value) {
    keepFirst(failure, tag, item.putAndInsertUint16(tag, value));
}

void DicomPut::number32(const DcmTagKey& tag, Uint32 value) {
    keepFirst(failure, tag, item.putAndInsertUint32(tag, value));
}

void DicomPut::numbers(const DcmTagKey& tag, const Uint16* values, unsigned long count) {
    keepFirst(failure, tag, item.putAndInsertUint16Array(tag, values, count));
}

DcmItem* DicomPut::newItem(const DcmTagKey& tag) {
    DcmItem* made = nullptr;
    // In dcmtk, item number -2 asks for a new item at the end; a number from 0 up would address an
    // existing one.
    const OFCondition status = item.findOrCreateSequenceItem(tag, made, -2);
    keepFirst(failure, tag, status);
    return status.good() ? made : nullptr;
}

void DicomPut::emptySequence(const DcmTagKey& tag) {
    keepFirst(failure, tag, item.insertEmptyElement(tag));
}

void DicomPut::code(const DcmTagKey& tag, const char* value, const char* scheme, const char* meaning) {
    DcmItem* coded = newItem(tag);
    if (coded == nullptr) return;
    // The nested put shares the caller's failure text, so an error inside the code item is
    // reported too.
    DicomPut put{*coded, failure};
    put.text(DCM_CodeValue, value);
    put.text(DCM_CodingSchemeDesignator, scheme);
    put.text(DCM_CodeMeaning, meaning);
}

}  // namespace ecgplug::convert
