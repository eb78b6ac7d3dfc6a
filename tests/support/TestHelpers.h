#pragma once

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

// Qt texts in a failure, as text rather than as a list of characters. In the
// global namespace, beside QString, where gtest finds them.
void PrintTo(const QString &text, std::ostream *os);
void PrintTo(const QByteArray &bytes, std::ostream *os);

// Names a parameterised case as its PrintTo prints it, so the test's name, a
// failure and the discovered CTest name all say which case it is:
//   INSTANTIATE_TEST_SUITE_P(Files, SomeTest, ::testing::ValuesIn(kCases), caseName);
struct CaseName {
    template <typename Case> std::string operator()(const testing::TestParamInfo<Case> &info) const
    {
        return testing::PrintToString(info.param);
    }
};
inline constexpr CaseName caseName{};

// The "Import Complete" box's line for a backup folder (a path with '/').
QString backupLine(const QString &folder);

// A file's bytes; empty when it cannot be read.
QByteArray readFile(const QString &path);

// An environment variable set (or, given a null value, unset) for a scope;
// what was there before comes back at its end.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const QByteArray &value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_was;
};

// Whether a batch sent to the database holds a statement that starts with
// start: a statement hook sees each round trip whole.
bool sendsStatement(const QString &batch, const QString &start);
