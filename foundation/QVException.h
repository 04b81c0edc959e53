#pragma once

#include <QString>

#include <exception>
#include <memory>

// The one base of every exception this program raises. It carries a QString
// message (texts are German and not ASCII) and the class name that error texts
// and crash files show; an optional inner exception is kept for the chain that
// the exception text walks.
class EQV_Exception : public std::exception {
public:
    explicit EQV_Exception(QString message, QString className = QStringLiteral("EQV_Exception"));
    EQV_Exception(QString message, QString className, std::shared_ptr<const EQV_Exception> inner);

    const QString &message() const noexcept { return m_message; }
    const QString &className() const noexcept { return m_className; }
    const EQV_Exception *inner() const noexcept { return m_inner.get(); }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_className;
    QByteArray m_utf8;
    std::shared_ptr<const EQV_Exception> m_inner;
};

// Declares a named subclass that keeps its own class name in error texts.
#define QV_DECLARE_EXCEPTION(Name, Base)                                                      \
    class Name : public Base {                                                                \
    public:                                                                                   \
        explicit Name(QString message, QString className = QStringLiteral(#Name))             \
            : Base(std::move(message), std::move(className)) {}                               \
    };

QV_DECLARE_EXCEPTION(EQV_ConvertError, EQV_Exception)
