#pragma once
// A table of cases run as a parameterised test: each case has a name, which gtest
// prints and turns into the test's name, and what it does on the test's fixture.

#include <QRegularExpression>
#include <QString>
#include <functional>
#include <ostream>
#include <string>

namespace testing_support {

template <class Fixture, class Result = void>
struct NamedCase {
    const char* name;
    std::function<Result(Fixture&)> run;
    friend void PrintTo(const NamedCase& c, std::ostream* os) { *os << c.name; }
};

// The test's name for a case: its name with every character but a letter made "_".
struct CaseName {
    template <class Info>
    std::string operator()(const Info& info) const {
        return QString::fromLatin1(info.param.name)
            .replace(QRegularExpression(QStringLiteral("[^A-Za-z]")), QStringLiteral("_"))
            .toStdString();
    }
};

}  // namespace testing_support
