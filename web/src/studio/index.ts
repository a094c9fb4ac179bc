export { startStudioConnector, type ConnectorCallbacks, type ConnectorEvent, type PollReply, type StudioConnector } from './connector';
export { withDeadline, DeadlineError } from './deadline';
export { toolLabel, chainKey, type StudioCommand, type RunnableCommand, type AnswerRecord } from './command';
export type { ConnectorHealth } from './health';
export { connectorDefaults, type ConnectorOptions } from './timings';
export { studioConnectorCallbacks, bindingAllows, type BindingCache, type StudioWiring } from './wiring';
