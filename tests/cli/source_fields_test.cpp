// What a signal's source says about its recording, as record fields: id, name
// and date into their own, the rest and a date the record cannot hold into the
// variable text, texts cut to their fields with a warning.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/source_fields.h"

namespace {

using ecgplug::host::FieldEdit;
using ecgplug::host::Layout;
using ecgplug::host::SourceFields;

std::string textOf(const FieldEdit& edit) {
    std::string text(edit.value.begin(), edit.value.end());
    return text.substr(0, text.find('\0'));
}

const FieldEdit* editOf(const std::vector<FieldEdit>& edits, const char* name) {
    for (const FieldEdit& edit : edits)
        if (std::string(edit.item->name) == name) return &edit;
    return nullptr;
}

TEST(SourceFields, FillTheFieldsWhoseMeaningIsKnownAndTheVariableTextWithTheRest) {
    SourceFields fields;
    fields.id = "E07500";
    fields.name = "Doe^Jane";
    fields.dateTime = "2020-05-05T09:49:17";
    fields.notes = {"Age: 78", "Sex: Male"};
    for (Layout layout : {Layout::Compact, Layout::Extended}) {
        std::vector<std::string> warnings;
        const auto edits = ecgplug::host::sourceFieldEdits(fields, layout, "E07500.hea", warnings);
        ASSERT_EQ(edits.size(), 4u);
        EXPECT_TRUE(warnings.empty());
        EXPECT_EQ(textOf(*editOf(edits, "id")), "E07500");
        EXPECT_EQ(textOf(*editOf(edits, "name")), "Doe^Jane");
        ASSERT_NE(editOf(edits, "date"), nullptr);
        EXPECT_EQ(editOf(edits, "date")->value[0] | editOf(edits, "date")->value[1] << 8, 2020);  // then month, day, hour, minute
        EXPECT_EQ(std::vector<int>(editOf(edits, "date")->value.begin() + 2, editOf(edits, "date")->value.begin() + 6),
                  (std::vector<int>{5, 5, 9, 49}));
        EXPECT_EQ(ecgplug::host::sourceNotesText(fields), "Age: 78; Sex: Male");
    }
}

TEST(SourceFields, CutLongTextsAndKeepADateTheRecordCannotHoldAsText) {
    SourceFields fields;
    fields.id = "a-record-name-of-many-characters";
    fields.dateTime = "1975-01-02T03:04:05";  // before the years a record's date holds
    fields.notes = {"Dx: " + std::string(300, 'x')};
    std::vector<std::string> warnings;
    const auto edits = ecgplug::host::sourceFieldEdits(fields, Layout::Compact, "src", warnings);
    EXPECT_EQ(editOf(edits, "date"), nullptr);
    EXPECT_EQ(editOf(edits, "name"), nullptr);  // nothing given, nothing written
    EXPECT_EQ(textOf(*editOf(edits, "id")), "a-record-nam");
    EXPECT_EQ(ecgplug::host::sourceNotesText(fields).substr(0, 34), "Recorded: 1975-01-02T03:04:05; Dx:");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "src: warning: the id is cut to \"a-record-nam\" to fit the record");
    EXPECT_NE(warnings[1].find("src: warning: the variable text is cut to \"Recorded: 1975-01-02T03:04:05; Dx: xxx"),
              std::string::npos) << warnings[1];
}

}  // namespace
