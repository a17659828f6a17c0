# The modules in the order they may use each other. A module's code, its
# tests included, includes the headers of its own folder and of the modules
# listed before it, never of one listed after it: the build checks this
# (cmake/check_module_order.cmake) and names any include that runs backwards.
# A folder belongs to the longest module path it lies in. The top
# CMakeLists.txt adds the modules in this order.
set(ORN_MODULE_ORDER
  platform
  contracts
  transfer
  msgdesk/texts msgdesk/store
  pollingengine/core pollingengine/control
  msgdesk/sync msgdesk/prefs msgdesk/viewer msgdesk/shell msgdesk/rules msgdesk/schedule msgdesk/desktop
  msgdesk/browser msgdesk/res
  solution
  tools/ornreg tools/velpoll tools/velsign tools/msgserver tools/gatherer tools/cleanup tools/launcher
  bench
  fuzz
  packaging)
