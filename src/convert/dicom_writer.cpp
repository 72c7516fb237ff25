/*
 * Turns one decoded record into a DICOM instance held in memory, paired with a JSON side file. The
 * data set is filled module by module through one shared put object, whose failure text is read
 * once, after the last module. Only a data set without a failure is serialized, chunk by chunk,
 * into a string. An empty string means failure, and then neither file is returned.
 */
#include "dicom_writer.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcostrmb.h>

#include "dicom_dataset.h"
#include "json_writer.h"

namespace ecgplug::convert {

namespace {

constexpr E_TransferSyntax kTransferSyntax = EXS_LittleEndianExplicit;
constexpr std::size_t kWriteChunkBytes = 1 << 16;

// The file as bytes: dcmtk writes into the buffer until it is full, hands it
// over, and goes on where it stopped.
std::string fileBytes(DcmFileFormat& file, std::string& error) {
    // Completes the file meta header from the data set, so the modules must be in place before
    // this call.
    OFCondition status = file.validateMetaInfo(kTransferSyntax);
    std::string bytes;
    if (status.good()) {
        std::vector<char> chunk(kWriteChunkBytes);
        DcmOutputBufferStream stream(chunk.data(), static_cast<offile_off_t>(chunk.size()));
        file.transferInit();
        do {
            status = file.write(stream, kTransferSyntax, EET_UndefinedLength, nullptr);
            void* written = nullptr;
            offile_off_t length = 0;
            // Yields the filled part of chunk and frees it for the next write, so the bytes are
            // copied out before the loop goes on.
            stream.flushBuffer(written, length);
            bytes.append(static_cast<const char*>(written), static_cast<std::size_t>(length));
        } while (status == EC_StreamNotifyClient);
        file.transferEnd();
    }
    if (status.good()) return bytes;
    error = std::string("the DICOM file cannot be written: ") + status.text();
    return "";
}

}  // namespace

// A de-identified record gets an empty name, with its pseudonym as the ID.
DicomPatient dicomPatientOf(const RecordContent& record) {
    if (record.deidentified) return {"", record.identity.pseudonym};
    return {record.identity.patientName, record.identity.patientCode};
}

std::string dicomInstance(const RecordContent& record, const DicomPatient& patient, std::string& error) {
    DcmFileFormat file;
    std::string failure;
    DicomPut put{*file.getDataset(), failure};
    putPatientModule(put, patient);
    if (record.deidentified) putDeidentificationMarks(put);
    putStudyToInstance(put, record);
    putWaveforms(put, record);
    putBeatAnnotations(put, record);
    if (!failure.empty()) {
        error = "the DICOM data set cannot be made: " + failure;
        return "";
    }
    return fileBytes(file, error);
}

// dicomFiles relies on this order: index 0 is the side file, index 1 the instance.
std::vector<std::string> dicomFileNames(const std::string& stem) { return {stem + ".json", stem + ".dcm"}; }

OutputFiles dicomFiles(const RecordContent& record, const std::string& stem, std::string& error) {
    std::string instance = dicomInstance(record, dicomPatientOf(record), error);
    if (instance.empty()) return {};
    const std::vector<std::string> names = dicomFileNames(stem);
    return {{names[0], metadataText(record)}, {names[1], std::move(instance)}};
}

}  // namespace ecgplug::convert
