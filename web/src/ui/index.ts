// The shared interface pieces every view uses.
export { BrandMark } from './BrandMark';
export { Dialog, type DialogProps } from './Dialog';
export { Icon, type IconName, type IconProps } from './Icon';
export { usePopover } from './popover';
export { ResizeHandle, RESIZE_STEP_PX } from './ResizeHandle';
export { Sidebar, conversationTitle, type SidebarProps, type UpdateOffer } from './Sidebar';
export { SupportCodeButton } from './SupportCodeButton';
export { ToastProvider, useToast, type ShowToast, type Toast, type ToastTone } from './Toasts';
export { TopBar, type TopBarProps } from './TopBar';
export { copyText, useCopy } from './copy';
export { dragRegion, shortcutPrefix } from './platform';
export { uiTimings } from './timings';
