export { reportClientEvent, flushClientEvents, clientEventQueue, type ClientEventInput } from './queue';
export { reportCrash, reportRequestFailure, reportAiContent, aiReportMessage, installTelemetry } from './report';
export { isReportableError, diagnosticKey, diagnosticIsWarning } from './filters';
