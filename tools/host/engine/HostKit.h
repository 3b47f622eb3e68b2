// The host kit (tools/hostkit/) as fxhost uses it: its loader, answers,
// engine stage and parameter reading, named without the kit's namespace.
#pragma once

#include "tools/hostkit/EngineStage.h"
#include "tools/hostkit/HostAnswers.h"
#include "tools/hostkit/HostCallbackTable.h"
#include "tools/hostkit/HostError.h"
#include "tools/hostkit/ModuleLoader.h"
#include "tools/hostkit/OwnedSet.h"
#include "tools/hostkit/ParameterList.h"
#include "tools/hostkit/Text.h"

using hostkit::AcceptedChannelCounts;
using hostkit::ChannelCountsText;
using hostkit::EffectFactories;
using hostkit::EngineHandle;
using hostkit::EngineLifetimeLock;
using hostkit::EngineStage;
using hostkit::EventLog;
using hostkit::FindParameter;
using hostkit::HostAnswers;
using hostkit::HostInfoRecord;
using hostkit::IsSwitch;
using hostkit::KindName;
using hostkit::MeterReading;
using hostkit::ModuleExports;
using hostkit::ModuleLoader;
using hostkit::OwnedSet;
using hostkit::ParameterDescription;
using hostkit::ParameterSetting;
using hostkit::ParseParameterValue;
using hostkit::PlugInRow;
using hostkit::SessionOptions;
using hostkit::StageFormat;
using hostkit::StageReport;
using hostkit::StageSink;
using hostkit::StatusText;
using hostkit::ToDisplay;
using hostkit::TrimSpaces;
using hostkit::DescribeParameters;
using hostkit::kMaxBlockSize;
using hostkit::kMaxChannels;
