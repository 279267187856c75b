/*
 * Rebuilds the parameter store from paramCatalogue. Every definition gets its defaults first,
 * because the reset after the loop relies on them, and previousParams is filled last.
 */
#include "timeline/CatalogueParameters.h"

#include "content/ParamCatalogue.h"
#include "timeline/Timeline.h"

void loadCatalogueParameters() {
    DemoState& s = demoState();
    s.paramDefs.clear();
    s.params.clear();
    s.previousParams.clear();
    for (const ParamInfo& info : paramCatalogue) {
        const int32_t index = addParamDef(info.componentCount);
        for (int32_t j = 0; j < info.componentCount; ++j) s.paramDefs[index].defaults.push(info.defaults[j]);
    }
    resetParamsToDefaults();
    copyParamsToPrevious();
}
