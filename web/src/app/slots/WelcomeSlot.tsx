// The welcome slot, shown when the open conversation has nothing to draw yet. The welcome
// screen (starters and checklist) takes this slot's place.
export function WelcomeSlot() {
  return <div class="welcome" />;
}
