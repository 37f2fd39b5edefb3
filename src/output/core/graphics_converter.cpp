/*
 * Forwards typesetting's graphics conversion requests to the export functions of the same names.
 * The EPS and PDF conversions ask the stored callback for the interpreter settings on every call,
 * while the bitmap conversion takes none.
 */
#include "output/core/graphics_converter.h"

#include "output/core/export.h"

namespace quire::output {

bool ExportGraphicsConverter::ConvertToEps(const std::string& source, const std::string& eps) {
    return output::ConvertToEps(source, eps, m_environment());
}

bool ExportGraphicsConverter::ConvertBitmap(const std::string& source, const std::string& eps) {
    return output::ConvertBitmap(source, eps);
}

bool ExportGraphicsConverter::ConvertToPdf(const std::string& eps, const std::string& pdf) {
    return output::ConvertToPdf(eps, pdf, m_environment());
}

}  // namespace quire::output
