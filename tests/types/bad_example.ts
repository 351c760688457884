// Must not type-check: "enabled" is a boolean, not a string.
export async function run(): Promise<void> {
  await window.QuellonDesktop?.invoke("set-background-enabled", { enabled: "false" });
}
