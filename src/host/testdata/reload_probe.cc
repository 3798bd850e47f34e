// Loaded by the host's tests: its data starts at 0 on every load.
extern "C" {
int reloadProbeValue = 0;
}
