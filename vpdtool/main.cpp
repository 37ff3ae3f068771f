// The tool's entry: parse, banner, then usage, version, errors, or the NIC
// list and the action on the selected NIC. Decides the exit code.
#include <stdio.h>

#include "src/cudl/cudlapi.h"
#include "src/base/nalstatus.h"

#include "vpdtool/actions.h"
#include "vpdtool/cmdline.h"
#include "vpdtool/niclist.h"
#include "vpdtool/vpdtool.h"

int main(int argc, char **argv) {
  COMMAND_LINE commandLine;
  ParseCommandLine(argc, argv, &commandLine);

  ShowBanner();
  if (commandLine.Help) {
    ShowUsage();
    return TOOL_EXIT_SUCCESS;
  }
  if (commandLine.Version) return TOOL_EXIT_SUCCESS;

  int exitCode = TOOL_EXIT_SUCCESS;
  bool badParameter = commandLine.BadParameter;
  if (badParameter) {
    ShowBadParameter(commandLine.BadArgument);
    exitCode = TOOL_EXIT_BAD_PARAMETER;
  }
  if (!commandLine.NicGiven) {
    printf("Error: NIC is not defined.\n\n");
    exitCode = TOOL_EXIT_BAD_PARAMETER;
  }

  CUDL_ADAPTER_NODE *list = nullptr;
  NAL_STATUS listStatus = NAL_SUCCESS;
  BuildNicList(&list, &listStatus);
  NIC_TYPE nicType = GetNicType(commandLine.NicNumber, list);
  if (listStatus == NAL_MEMORY_ALLOCATION_FAILED) {
    // Not "not found": the list could not be built, and says why.
    NAL_STATUS_TEXT_BUFFER text;
    printf("Error: NIC list not built. -Error : %s\n\n", NalGetStatusText(listStatus, &text));
    if (exitCode == TOOL_EXIT_SUCCESS) exitCode = TOOL_EXIT_ACTION_FAILED;
    badParameter = true;
  } else if (commandLine.NicGiven && nicType == NIC_TYPE_NONE) {
    printf("Error: NIC either not found or LAN not supported.\n\n");
    exitCode = TOOL_EXIT_NIC_NOT_FOUND;
    badParameter = true;
  }
  PrintNicList(list);

  if (!badParameter) {
    bool write = commandLine.PartNumberGiven || commandLine.PcbVersionGiven || commandLine.SerialNumberGiven;
    bool completed = RunVpdAction(static_cast<uint16_t>(commandLine.NicNumber), commandLine.Clear, write,
                                  commandLine.Dump, commandLine.Import, commandLine.Values, nicType, list);
    // A run whose action did not complete never reports success.
    if (!completed && exitCode == TOOL_EXIT_SUCCESS) exitCode = TOOL_EXIT_ACTION_FAILED;
  }

  // The OS layer is shut down by the start-up that brought it up, on every
  // path out of here.
  FreeNicList(&list);
  return exitCode;
}
