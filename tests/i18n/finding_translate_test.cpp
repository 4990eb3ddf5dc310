// Texts made in English below the front ends (a HEX file's findings, the access hint) shown
// translated: the template is recognised, its values (counts, bytes, addresses) kept, and a value
// that is a text of the catalogue itself (what ended the reading, the hint) translated in turn.
#include <gtest/gtest.h>

#include <string>

#include "i18n/translate.h"
#include "image/hex_diagnosis.h"
#include "image/hex_reader.h"
#include "support/temp_dir.h"

namespace bravik::i18n {
namespace {

const std::string kEnd = ":00000001FF\n";

TEST(FindingTranslateTest, FindingsKeepTheirValuesInEveryLanguage) {
    struct Case {
        const char* Language;
        std::string Content;
        const char* Shown;  // the first finding, translated
    } cases[] = {
        {"de", ":0100000011EE\n:0400000300000000F9\n:0100010022DC\n" + kEnd,
         "das Lesen endet bei diesem Datensatz mit Start-Segmentadresse (Typ 03): 1 Datensatz "
         "danach wurde nicht gelesen"},
        {"de", ":0100000011EF\n" + kEnd,
         "falsche Prüfsumme: der Datensatz nennt EF, seine Bytes ergeben EE"},
        {"de", ":0100000011EE\n:020000002233A9\n" + kEnd,
         "überschreibt 1 Byte, das ein früherer Datensatz auf einen anderen Wert gesetzt hat, "
         "zuerst bei 0x0000 (11 wird 22)"},
        {"de", ":01000Z0011EE\n" + kEnd,
         "'Z' in der Adresse des Datensatzes ist keine Hexadezimalziffer (gelesen als 0)"},
        // An unknown record type: a template inside a template.
        {"zh_CN", ":0100000011EE\n:00000007F9\n:0100010022DC\n:0100020033CA\n" + kEnd,
         "读取在此类型为 07 的记录处结束：其后的 2 条数据记录未被读取"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        HexDiagnosis diagnosis;
        ReadHexFile(dir.Write("f.hex", c.Content), &diagnosis);
        ASSERT_FALSE(diagnosis.Findings.empty()) << c.Content;
        EXPECT_EQ(Translate(c.Language, diagnosis.Findings[0].Text), c.Shown) << c.Content;
        // English is the text as the reader wrote it.
        EXPECT_EQ(Translate("en", diagnosis.Findings[0].Text), diagnosis.Findings[0].Text);
    }
}

// The line after the findings kept of a kind: its two counts stay where the translation puts them.
TEST(FindingTranslateTest, TheSummaryOfFindingsNotListed) {
    EXPECT_EQ(Translate("zh_CN", "and 15 more records with a wrong checksum after line 10"),
              "第 10 行之后还有 15 条校验和错误的记录");
}

// The Linux access hint inside the permission reason: both parts in the language, the rule as
// written.
TEST(FindingTranslateTest, TheAccessHintInsideAReason) {
    const std::string shown = Translate(
        "de",
        "/dev/hidraw0: permission denied. Grant access with the udev rule "
        "/usr/lib/udev/rules.d/70-bravik.rules (installed by the bravik package): "
        "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"0e8f\", ATTRS{idProduct}==\"310d\", "
        "TAG+=\"uaccess\", GROUP=\"plugdev\", MODE=\"0660\"; then run udevadm control --reload && "
        "udevadm trigger and replug the device. Away from the seat (ssh, a service), add the user "
        "to the group plugdev (sudo adduser USER plugdev) and log in again.");
    EXPECT_EQ(shown.rfind("/dev/hidraw0: Zugriff verweigert. Erteilen Sie den Zugriff mit der "
                          "udev-Regel /usr/lib/udev/rules.d/70-bravik.rules",
                          0),
              0u)
        << shown;
    EXPECT_NE(shown.find("und melden sich neu an."), std::string::npos) << shown;
}

}  // namespace
}  // namespace bravik::i18n
