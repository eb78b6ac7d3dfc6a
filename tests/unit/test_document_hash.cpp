// The undo record keeps each document's SHA-256 and compares it at the undo:
// records written by earlier builds must still match, whatever computes it.
#include "import/UndoRecord.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace {

TEST(DocumentHash, IsSha256InLowerCaseHex)
{
    EXPECT_EQ(documentHash(QByteArray()),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(documentHash("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    QByteArray document(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < document.size(); ++i)
        document[i] = char(i * 131 + i / 251);
    EXPECT_EQ(documentHash(document),
              QString::fromLatin1(QCryptographicHash::hash(document, QCryptographicHash::Sha256).toHex()));
}

} // namespace
