/*
 * Answers each phase question with true at once, reading neither the done flags nor the argument.
 */
#include "navigation/NavAnalyzeBase.h"

namespace DMX::NAV
{
bool NavAnalyzeBase::IsDoneBegin(bool)
{
    return true;
}

bool NavAnalyzeBase::IsDonePoint()
{
    return true;
}

bool NavAnalyzeBase::IsDoneEnd()
{
    return true;
}
} // namespace DMX::NAV
