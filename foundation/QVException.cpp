/*
 * Builds the exceptions, encoding the message up front so what() needs no conversion; m_utf8 reads
 * m_message, which must stay declared before it.
 */
#include "QVException.h"

EQV_Exception::EQV_Exception(QString message, QString className)
    : m_message(std::move(message)), m_className(std::move(className)), m_utf8(m_message.toUtf8())
{
}

EQV_Exception::EQV_Exception(QString message, QString className,
                             std::shared_ptr<const EQV_Exception> inner)
    : m_message(std::move(message)), m_className(std::move(className)), m_utf8(m_message.toUtf8()),
      m_inner(std::move(inner))
{
}
