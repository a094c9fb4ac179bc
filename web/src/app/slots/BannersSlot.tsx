// Around the thread while online: above it the upload-issue banner, below it "Jump to latest"
// and the paused-project callout. The Studio panel and conversation view fill these.
export function ThreadBannersSlot() {
  return null;
}

export function ThreadFooterSlot() {
  return null;
}
