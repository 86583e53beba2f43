#include "datashift/error_file.h"

#include "core/text/csv_file.h"

namespace kav::datashift {

bool ErrorFile::Open()
{
    return OpenOwnerOnlyErrorFile(m_file);
}

}  // namespace kav::datashift
