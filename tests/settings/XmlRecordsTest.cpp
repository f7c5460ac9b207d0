/*
 * Feeds small documents to the XML record reader and compares the flat field maps it produces.
 * HVXmlHandler is driven directly for records, meta data and the sink, while parsePravelXML and
 * readConfigFile are checked for how they treat damaged or missing input. The last tests cover
 * documents that refer to other files or define entities that grow without measure.
 */
#include "settings/HVXmlHandler.h"

#include "tests/core/LogCapture.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

#include <Poco/Exception.h>
#include <gmock/gmock.h>

namespace Havena {
namespace {

using namespace test;
using namespace testing;

// Copies the fields out of the records, so that tests compare contents and not pointers, and the
// result outlives the handler.
std::vector<HVFields> fieldsOf(const HVRecordList& records)
{
    std::vector<HVFields> fields;
    for (const auto& record : records)
        fields.push_back(*record);
    return fields;
}

std::vector<HVFields> entriesOf(const std::string& document)
{
    HVXmlHandler handler("entry");
    handler.parseText(document);
    return fieldsOf(handler.getRecords());
}

TEST(XmlRecords, FlattensEachRecordElement)
{
    // The cases show the flattening rules: attributes are dropped, the last of two equal names
    // wins, and text outside a record is ignored. Names are compared with case but without their
    // namespace prefix. An element around another gets no field, and text after the inner one is
    // added to that inner field, hence "x\n ".
    const std::pair<const char*, std::vector<HVFields>> cases[] = {
        {"<entry><name> a </name><size unit='B'>3</size><ext/></entry>",
         {{{"name", " a "}, {"size", "3"}, {"ext", ""}}}},
        {"<entry><a>1</a> <a>2</a></entry>", {{{"a", "2"}}}},
        {"<entry><a><b>x</b>\n </a><c>y</c></entry>", {{{"b", "x\n "}, {"c", "y"}}}},
        {"<l>t<a>0</a><entry><a>1</a></entry><b>u</b><Entry/><entry/></l>", {{{"a", "1"}}, {}}},
        {"<p:entry xmlns:p='urn:p'><p:a>1</p:a></p:entry>", {{{"a", "1"}}}},
        {"<entry><a>&lt;&#233;<!-- c --><![CDATA[<&>]]></a></entry>", {{{"a", "<é<&>"}}}},
    };
    for (const auto& [document, expected] : cases)
        EXPECT_EQ(entriesOf(document), expected) << document;
}

TEST(XmlRecords, KeepsMetaApartAndMasksSecretsInItsDump)
{
    HVXmlHandler handler("entry");
    handler.parseText("<l><meta><total>0</total></meta><entry/></l>");
    // The second document's meta data replaces the first's, so a total of 1 is left and not two
    // entries.
    handler.parseText("<l><meta><total>1</total></meta><entry><password>p</password><a>b</a></entry></l>");
    EXPECT_THAT(fieldsOf(handler.getMeta()), ElementsAre(HVFields{{"total", "1"}}));

    const LogCapture log;
    setLogLevel(LogLevel::Debug);
    handler.dump();
    // Fields come out by name, a before password, though the document has them the other way
    // round. The mask has nine stars for a one-letter password, so it does not give away the
    // length.
    EXPECT_THAT(log.lines(), ElementsAre(" === META DATA  ===", "total : 1", " === RECORD DATA  ===", "a : b",
                                         "password : *********", " ********************************** "));
}

TEST(XmlRecords, ADocumentThatBreaksOff)
{
    // Two records are complete; the third has its field but lacks its end tag.
    const std::string document = "<l><config><a>1</a></config><config><a>2</a></config><config><a>3</a>";
    EXPECT_THROW(entriesOf(document), Poco::Exception);
    EXPECT_THROW(entriesOf(""), Poco::Exception);

    const LogCapture log;
    std::istringstream stream(document);
    // The same break is handled in three ways: parseText throws, this call logs it and keeps the
    // two complete records, and readConfigFile below returns nothing and reports to standard
    // error.
    EXPECT_THAT(parsePravelXML("config", stream), SizeIs(2));
    EXPECT_THAT(log.lines(), ElementsAre(StartsWith("parsePravelXML : ")));

    const TempFolder folder;
    writeFile(folder / "broken.xml", document);
    internal::CaptureStderr();
    EXPECT_THAT(readConfigFile(folder / "broken.xml"), IsEmpty());
    EXPECT_THAT(internal::GetCapturedStderr(), HasSubstr("SAXParseException"));
}

TEST(XmlRecords, ASinkGetsEachRecordAsSoonAsItEnds)
{
    HVRecordList received;
    HVXmlHandler handler("entry", [&](HVRecord record) { received.push_back(std::move(record)); });
    // The exception comes after both complete records were delivered, so a sink has to cope with
    // records from a document that later fails.
    EXPECT_THROW(handler.parseText("<l><meta><n>2</n></meta><entry><a>1</a></entry><entry><a>2</a></entry><entry>"),
                 Poco::Exception);
    EXPECT_THAT(fieldsOf(received), ElementsAre(HVFields{{"a", "1"}}, HVFields{{"a", "2"}}));
    // With a sink the handler keeps no records itself, but it still collects the meta data.
    EXPECT_THAT(handler.getRecords(), IsEmpty());
    EXPECT_THAT(fieldsOf(handler.getMeta()), ElementsAre(HVFields{{"n", "2"}}));
}

TEST(XmlRecords, ReadsAConfigFileOfAnyNameAndMissesOneInSilence)
{
    const TempFolder folder;
    // The space, percent sign, hash and question mark would be misread if the path were treated as
    // a URI.
    writeFile(folder / "100% #1?.xml", "<config><a>1</a></config>");
    internal::CaptureStderr();
    EXPECT_EQ(fieldOf(firstRecord(readConfigFile(folder / "100% #1?.xml")), "a"), "1");
    EXPECT_THAT(readConfigFile(folder / "missing.xml"), IsEmpty());
    EXPECT_EQ(internal::GetCapturedStderr(), "");
}

TEST(XmlRecords, FetchesNothingThatADocumentRefersTo)
{
    const TempFolder folder;
    writeFile(folder / "text", "private");
    writeFile(folder / "dtd", "<!ENTITY e 'private'>");
    const auto url = "'file://" + folder.path().string();
    // Three ways to reach a file: an entity that names it, an external DTD, and a parameter entity
    // that pulls that DTD in.
    for (const auto& doctype : {"[<!ENTITY e SYSTEM " + url + "/text'>]", "SYSTEM " + url + "/dtd'",
                                "[<!ENTITY % p SYSTEM " + url + "/dtd'> %p;]"}) {
        // Whether the document is refused or the reference skipped is the parser's choice.
        std::istringstream document("<!DOCTYPE entry " + doctype + "><entry><a>&e;</a></entry>");
        EXPECT_EQ(fieldOf(firstRecord(parsePravelXML("entry", document)), "a"), "") << doctype;
    }
}

TEST(XmlRecords, RefusesEntitiesThatMultiply)
{
    std::string entities = "<!ENTITY e0 '" + std::string(100, 'x') + "'>";
    // Each level names the one below twice, so e30 would expand to 100 * 2^30, about 107 billion
    // characters, from a short document.
    for (int level = 1; level <= 30; ++level)
        entities += concat("<!ENTITY e", level, " '&e", level - 1, ";&e", level - 1, ";'>");
    EXPECT_THROW(entriesOf("<!DOCTYPE entry [" + entities + "]><entry><a>&e30;</a></entry>"), Poco::Exception);
}

} // namespace
} // namespace Havena
