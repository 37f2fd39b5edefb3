#pragma once
// The conversions of the export side as typesetting's refresh of converted
// graphics asks for them.

#include <functional>
#include <string>

#include "preview/core/postscript_renderer.h"
#include "typeset/core/typeset_services.h"

namespace quire::output {

class ExportGraphicsConverter final : public typeset::GraphicsConverter {
public:
    /// environment gives the interpreter's settings at the time of each conversion.
    explicit ExportGraphicsConverter(std::function<preview::PostScriptEnvironment()> environment)
        : m_environment(std::move(environment)) {}

    bool ConvertToEps(const std::string& source, const std::string& eps) override;
    bool ConvertBitmap(const std::string& source, const std::string& eps) override;
    bool ConvertToPdf(const std::string& eps, const std::string& pdf) override;

private:
    std::function<preview::PostScriptEnvironment()> m_environment;
};

}  // namespace quire::output
