#pragma once

#include <QStringList>

// The 78 columns of MatterUDFTemplate, in table order.
const QStringList &UdfTemplateColumns();
// Their header names in MatterUDFTemplate.csv, which are also the defaults of
// blank labels and page captions.
const QStringList &UdfTemplateHeaderNames();
// The 189 columns of FileCalcLabel in package order, TYPE first.
const QStringList &CalcTemplateColumns();
