/*
 * Stores the AVX answer at load, so ClearUpperHalves tests a flag.
 */
#include "framework/ProcessorFeatures.h"

const bool processorHasAvx = ProcessorHasAvx();
