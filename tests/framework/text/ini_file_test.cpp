#include <gtest/gtest.h>

#include "framework/text/ini_file.h"

namespace bco {
namespace {

// A database address's password may hold any character; the value is the rest of its line as written.
TEST(IniFileTest, AValueIsTheRestOfItsLineWhateverItHolds) {
    const IniFile file = IniFile::parse("# comentário\n; outro\n[server]\n"
                                        "db = postgresql://bco:a,b;c#d=e@10.0.0.5/bco  \r\n"
                                        "listen=\"127.0.0.1:8300 ; quoted\"\n\n[outra]\ndb=sqlite:x.db\n"
                                        "vazio =\n");
    EXPECT_EQ(file.value(QStringLiteral("server/db")),
              QStringLiteral("postgresql://bco:a,b;c#d=e@10.0.0.5/bco"));
    EXPECT_EQ(file.value(QStringLiteral("server/listen")), QStringLiteral("127.0.0.1:8300 ; quoted"));
    EXPECT_EQ(file.value(QStringLiteral("outra/db")), QStringLiteral("sqlite:x.db"));
    EXPECT_EQ(file.value(QStringLiteral("outra/vazio")), QString());
    EXPECT_EQ(file.value(QStringLiteral("server/threads")), std::nullopt);
    EXPECT_EQ(file.firstUnknown({QStringLiteral("server/db"), QStringLiteral("server/listen"),
                                 QStringLiteral("outra/vazio")}),
              std::make_pair(QStringLiteral("outra/db"), 8));
    EXPECT_EQ(file.firstUnknown({QStringLiteral("server/db"), QStringLiteral("server/listen"),
                                 QStringLiteral("outra/db"), QStringLiteral("outra/vazio")}),
              std::nullopt);
}

// Lines end however the editor ended them, and a mark of UTF-8 before the first is no part of it.
TEST(IniFileTest, ReadsLinesEndedAnyWayAfterAByteOrderMark) {
    for (const char *text : {"\xEF\xBB\xBF[server]\r\ndb=x\r\n", "[server]\rdb=x\r", "[server]\ndb=x"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(IniFile::parse(text).value(QStringLiteral("server/db")), QStringLiteral("x"));
    }
}

TEST(IniFileTest, WhatCannotBeReadAsSectionsAndKeysIsRefusedByItsLine) {
    const struct Case {
        const char *text;
        IniFileError::Kind kind;
        int line;
        const char *key;
    } cases[] = {
        {"db=sqlite:bco.db\n", IniFileError::Kind::KeyBeforeSection, 1, "db"},
        {"[server]\nlisten 127.0.0.1:8300\n", IniFileError::Kind::NoEquals, 2, ""},
        {"[server]\n= sem chave\n", IniFileError::Kind::NoEquals, 2, ""},
        {"\n[server\ndb=x\n", IniFileError::Kind::BadSectionHeading, 2, ""},
        // Another reader would cut the value there, and open another database than this one would.
        {"[server]\ndb=sqlite:/srv/bco.db ; o do escritório\n", IniFileError::Kind::CommentAfterValue, 2,
         "db"},
        {"[server]\nlisten=127.0.0.1:8211\t# só local\n", IniFileError::Kind::CommentAfterValue, 2, "listen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            IniFile::parse(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const IniFileError &error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.line(), c.line);
            EXPECT_EQ(error.key(), QString::fromLatin1(c.key));
        }
    }
}

} // namespace
} // namespace bco
