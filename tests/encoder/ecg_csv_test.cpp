// The 12-lead CSV reader: columns found by name, every kind of bad input refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "writer/ecg_csv.h"

namespace ecgplug::writer {
namespace {

// A header and 5000 rows; lead column c of row n holds 100 c + n % 7.
std::string csv(const std::string& header, int rows = kFullRateSamples, const char* lineEnd = "\n") {
    std::string text = header + lineEnd;
    int columns = 1;
    for (char ch : header) columns += ch == ',';
    for (int n = 0; n < rows; ++n) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0) text += ',';
            text += std::to_string(100 * c + n % 7 - 3);
        }
        text += lineEnd;
    }
    return text;
}

CsvResult parse(const std::string& text, StoredLeads& leads) { return parseEcgCsv(text.data(), text.size(), leads); }

TEST(EcgCsv, StoredLeadsByNameInAnyColumnOrder) {
    auto leads = std::make_unique<StoredLeads>();
    // The usual order: I, II, III, aVR, aVL, aVF, V1 .. V6 (stored leads in columns 0, 1, 6 to 11).
    const CsvResult usual = parse(csv("I,II,III,aVR,aVL,aVF,V1,V2,V3,V4,V5,V6"), *leads);
    ASSERT_EQ(usual.error, WriterError::None);
    EXPECT_EQ(usual.rows, kFullRateSamples);
    const int columns[kStoredLeadCount] = {0, 1, 6, 7, 8, 9, 10, 11};
    for (int lead = 0; lead < kStoredLeadCount; ++lead)
        for (int n : {0, 1, 4999}) EXPECT_EQ(leads->microvolts[lead][n], 100 * columns[lead] + n % 7 - 3);
    // Reordered, with spaces and Windows line ends.
    const CsvResult shuffled = parse(csv("V6 , V5,V4,V3,V2,V1,aVF,aVL,aVR,III,II,I", kFullRateSamples, "\r\n"), *leads);
    ASSERT_EQ(shuffled.error, WriterError::None);
    EXPECT_EQ(leads->microvolts[0][2], 100 * 11 + 2 - 3);  // I is the last column
    EXPECT_EQ(leads->microvolts[7][2], 0 + 2 - 3);         // V6 the first
}

TEST(EcgCsv, RefusesWhatIsNoRecordingOfTenSeconds) {
    auto leads = std::make_unique<StoredLeads>();
    const std::string header = "I,II,III,aVR,aVL,aVF,V1,V2,V3,V4,V5,V6";
    struct Case { const char* what; std::string text; int line; };
    std::string badCell = csv(header);
    badCell.replace(badCell.find("\n", header.size() + 1) + 1, 2, "x1");
    std::string shortRow = csv(header);
    shortRow.insert(shortRow.find("\n") + 1, "1,2\n");
    const Case cases[] = {
        {"no V3 column", csv("I,II,III,aVR,aVL,aVF,V1,V2,X,V4,V5,V6"), 1},
        {"4999 rows", csv(header, 4999), 0},
        {"5001 rows", csv(header, 5001), 5002},
        {"a cell that is no number", badCell, 3},
        {"a row of two cells", shortRow, 2},
        {"33 columns", csv(header + ",a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u"), 1},
    };
    for (const Case& c : cases) {
        const CsvResult result = parse(c.text, *leads);
        EXPECT_EQ(result.error, WriterError::BadSignal) << c.what;
        EXPECT_EQ(result.line, c.line) << c.what;
    }
}

}  // namespace
}  // namespace ecgplug::writer
