// The lookup: whole texts, filled-in templates and what stays as it is.
#include "i18n/translate.h"

#include <gtest/gtest.h>

namespace bravik::i18n {
namespace {

TEST(TranslateTest, WholeTextsAndEnglishWhereThereIsNone) {
    EXPECT_EQ(Translate("de", "Download error!"), "Downloadfehler!");
    EXPECT_EQ(Translate("zh_CN", "&Download"), "下载(&D)");
    // English, an unknown language, and a text the catalogue lacks are shown as written.
    EXPECT_EQ(Translate("en", "Download error!"), "Download error!");
    EXPECT_EQ(Translate("fr", "Download error!"), "Download error!");
    // Nor is a text that merely contains a short template's words ("%1 of %2").
    EXPECT_EQ(Translate("de", "Not a text of ours"), "Not a text of ours");
    EXPECT_EQ(Translate("de", "12 of 50"), "12 von 50");
    EXPECT_EQ(Translate("de", ""), "");
}

// A text filled in English (as the engine records it) is shown translated, its values kept.
TEST(TranslateTest, FilledTemplatesKeepTheirValues) {
    struct Case {
        const char* Language;
        const char* English;
        const char* Shown;
    } cases[] = {
        {"de", "Written to /dev/hidraw3 on port 1-2", "Auf /dev/hidraw3 an Port 1-2 geschrieben"},
        // The values change places in the translation.
        {"de", "No 0E8F:310D device appeared within 30 s.",
         "Innerhalb von 30 s ist kein 0E8F:310D device erschienen."},
        {"zh_CN", "Passed: 3   Failed: 1   Total: 4", "通过：3   失败：1   总计：4"},
        // A checksum and a path are values: never translated, never changed.
        {"de", "The image's checksum is 1A2B, not the expected 00FF; nothing was sent.",
         "Die Prüfsumme des Abbilds ist 1A2B, nicht die erwartete 00FF; es wurde nichts "
         "gesendet."},
        // A reason inside a reason: the value is a text of the catalogue, translated in turn.
        {"de",
         "A report was not accepted (Input/output error; the transfer stopped after data report 7 "
         "of 512, so the device now holds incomplete firmware: download again to recover it).",
         "Ein Bericht wurde nicht angenommen (Input/output error; die Übertragung endete nach "
         "Datenbericht 7 von 512, daher enthält das Gerät jetzt unvollständige Firmware: Laden "
         "Sie erneut herunter, um es wiederherzustellen)."},
        {"zh_CN", "/dev/hidraw0: busy: another program is writing to it.",
         "/dev/hidraw0：忙：另一个程序正在写入。"},
        // A template of few letters takes words only where they are a text of the catalogue.
        {"de", "line 3: no signature", "Zeile 3: keine Signatur"},
        {"de", "line 3: something else entirely", "line 3: something else entirely"},
        // A name, then a reason of the catalogue: the name kept, even where it holds ": ".
        {"de", "/tmp/a: b/fw.hex: Is a device, not a file",
         "/tmp/a: b/fw.hex: Ist ein Gerät, keine Datei"},
        {"zh_CN", "C:\\fw.hex: Is a device, not a file", "C:\\fw.hex: 是设备，不是文件"},
        // The system's own reasons stay as the system words them.
        {"de", "/tmp/fw.hex: No such file or directory", "/tmp/fw.hex: No such file or directory"},
    };
    for (const Case& c : cases) EXPECT_EQ(Translate(c.Language, c.English), c.Shown) << c.English;
}

// A box: a headline, an empty line, a reason; each line is looked up on its own.
TEST(TranslateTest, EachLineOfABox) {
    EXPECT_EQ(Translate("de", "Can't open device!\n\nNo device at /dev/hidraw9."),
              "Gerät kann nicht geöffnet werden!\n\nKein Gerät unter /dev/hidraw9.");
    EXPECT_EQ(Translate("de", "Download successful!\n/tmp/a b.hex"),
              "Download erfolgreich!\n/tmp/a b.hex");
}

TEST(TranslateTest, FillTemplateFillsOnce) {
    EXPECT_EQ(FillTemplate("%2 of %1, %3", {"%2", "x"}), "x of %2, %3");
}

}  // namespace
}  // namespace bravik::i18n
