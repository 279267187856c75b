// The parameter store laid out straight from the catalogue, every parameter
// at its default, without any project data: for tools and tests that draw
// with the programs but play no timeline.
#pragma once

// Replaces the demo state's parameters (definitions, params and
// previousParams) with the catalogue's, each at its defaults.
void loadCatalogueParameters();
