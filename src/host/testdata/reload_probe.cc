// Loaded by library_handle_test: its data starts at 0 on every load.
extern "C" {

int reloadProbeValue = 0;

}
