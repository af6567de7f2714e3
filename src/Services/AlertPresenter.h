#pragma once

// The presenter lives in Core so that engines below the services can ask
// their questions through it too.
#include "Core/AlertPresenter.h"
